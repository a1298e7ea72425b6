// The shape pictures are brightness fields sampled 4 x 4 times per pixel, so
// every edge is smooth. Textured shapes (explosion, cloud, smoke) take a fixed
// value noise of their own: building them never touches the game's random
// generator.
#include "media/Particle_Form.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "base/Support_Number.h"

namespace {

constexpr double kCentre = kParticleShapeSize / 2.0;
constexpr int kSamples = 4;

// 1 well inside, 0 well outside, a ramp `soft` pixels wide where `inside`
// (the distance inside the edge, negative outside) crosses 0.
double Edge(double inside, double soft) { return std::clamp(inside / soft + 0.5, 0.0, 1.0); }

double Square(double v) { return v * v; }

uint32_t Hash(int32_t x, int32_t y) {
  uint32_t h = uint32_t(x) * 0x8DA6B343u ^ uint32_t(y) * 0xD8163841u;
  h ^= h >> 13;
  h *= 0x5BD1E995u;
  return h ^ (h >> 15);
}

double Lattice(int32_t x, int32_t y) { return double(Hash(x, y) & 0xFFFF) / 65535.0; }

// Value noise in 0..1 over cells of `cell` pixels, smoothly interpolated.
double ValueNoise(double x, double y, double cell) {
  const double gx = x / cell, gy = y / cell;
  const double fx = std::floor(gx), fy = std::floor(gy);
  const int32_t ix = int32_t(fx), iy = int32_t(fy);
  const double tx = gx - fx, ty = gy - fy;
  const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
  const double top = Lattice(ix, iy) + (Lattice(ix + 1, iy) - Lattice(ix, iy)) * sx;
  const double bottom = Lattice(ix, iy + 1) + (Lattice(ix + 1, iy + 1) - Lattice(ix, iy + 1)) * sx;
  return top + (bottom - top) * sy;
}

// Two octaves of value noise in 0..1.
double Noise(double x, double y) { return (ValueNoise(x, y, 9) + 0.5 * ValueNoise(x, y, 4)) / 1.5; }

// Distance from (x, y) to the segment (ax, ay)-(bx, by).
double SegmentDistance(double x, double y, double ax, double ay, double bx, double by) {
  const double vx = bx - ax, vy = by - ay;
  const double t = std::clamp(((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
  return std::hypot(x - ax - t * vx, y - ay - t * vy);
}

double Radians(double degrees) { return degrees * (std::numbers::pi / 180.0); }

// The five-pointed star, point up: ten corners alternating between the outer
// and the inner radius.
struct Star {
  std::array<double, 20> corners{};
  Star() {
    for (int i = 0; i < 10; ++i) {
      const double r = i % 2 == 0 ? 30.0 : 12.5;
      const double a = Radians(90.0 + 36.0 * i);
      corners[size_t(2 * i)] = r * std::cos(a);
      corners[size_t(2 * i + 1)] = -r * std::sin(a);
    }
  }
  // Distance to the outline, positive inside.
  double Inside(double x, double y) const {
    double d = 1e9;
    bool inside = false;
    for (int i = 0, j = 9; i < 10; j = i++) {
      const double xi = corners[size_t(2 * i)], yi = corners[size_t(2 * i + 1)];
      const double xj = corners[size_t(2 * j)], yj = corners[size_t(2 * j + 1)];
      d = std::min(d, SegmentDistance(x, y, xi, yi, xj, yj));
      if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside ? d : -d;
  }
};

// A snowflake: six arms, each with a pair of side branches.
double SnowDistance(double x, double y) {
  double d = 1e9;
  for (int arm = 0; arm < 6; ++arm) {
    const double a = Radians(90.0 + 60.0 * arm);
    const double ux = std::cos(a), uy = -std::sin(a);
    d = std::min(d, SegmentDistance(x, y, 0, 0, 26 * ux, 26 * uy));
    const double bx = 15 * ux, by = 15 * uy;
    for (double side : {-45.0, 45.0}) {
      const double b = a + Radians(side);
      d = std::min(d, SegmentDistance(x, y, bx, by, bx + 8 * std::cos(b), by - 8 * std::sin(b)));
    }
  }
  return d;
}

struct Puff {
  double x, y, r;
};
constexpr Puff kCloudPuffs[] = {{0, -6, 14}, {-13, 4, 11}, {13, 4, 11}, {-20, 8, 7}, {20, 8, 7}};

// Brightness 0..1 of shape `shape` at (x, y) from the picture's centre.
double Brightness(int32_t shape, double x, double y) {
  static const Star star;
  const double r = std::hypot(x, y);
  switch (shape) {
    case 0:  // pixel
      return Edge(2.0 - r, 1.0);
    case 1:  // disk
      return Edge(30 - r, 2);
    case 2:  // square
      return Edge(28 - std::max(std::fabs(x), std::fabs(y)), 2);
    case 3:  // line
      return Edge(1.5 - std::fabs(y), 1.5) * Edge(30 - std::fabs(x), 2);
    case 4:  // star
      return Edge(star.Inside(x, y), 1.5);
    case 5:  // circle
      return Edge(1.5 - std::fabs(r - 28), 1.5);
    case 6:  // ring
      return std::exp(-Square((r - 22) / 5)) * Edge(31 - r, 2);
    case 7:  // sphere
      return Edge(30 - r, 1.5) * std::sqrt(std::max(0.0, 1 - Square(r / 30)));
    case 8:  // flare
      return std::min(1.0, std::exp(-Square(r / 5)) + std::pow(std::max(0.0, 1 - r / 31), 3));
    case 9: {  // spark
      const double across =
          std::exp(-Square(y / 1.2)) * Square(std::max(0.0, 1 - std::fabs(x) / 30));
      const double down = std::exp(-Square(x / 1.2)) * Square(std::max(0.0, 1 - std::fabs(y) / 30));
      return std::min(1.0, std::max(across, down) + std::exp(-Square(r / 3.5)));
    }
    case 10:  // explosion
      return std::min(1.0, 1.6 * std::max(0.0, 1 - r / 30) * (0.45 + 0.55 * Noise(x, y))) *
             Edge(30 - r, 3);
    case 11: {  // cloud
      double b = 0;
      for (const Puff& p : kCloudPuffs)
        b = std::max(b, Edge(p.r - std::hypot(x - p.x, y - p.y), 6));
      return b * (0.75 + 0.25 * Noise(x + 40, y + 40));
    }
    case 12:  // smoke
      return std::exp(-Square(r / 13)) * (0.55 + 0.45 * Noise(x - 40, y + 17)) * Edge(31 - r, 3);
    case 13:  // snow
      return std::max(Edge(1.3 - SnowDistance(x, y), 1.2), Edge(3 - r, 1.5));
    default:
      return 0;
  }
}

uint32_t Grey(double brightness) {
  const uint32_t v = uint32_t(std::clamp(number::RoundToInt32(brightness * 255), 0, 255));
  return 0xFF000000u | (v << 16) | (v << 8) | v;
}

}  // namespace

TBitmap ParticleFormPicture(int32_t index) {
  TBitmap picture;
  if (index < 0 || index >= kParticleFormPictureCount) return picture;
  picture.SetSize(kParticleShapeSize, kParticleShapeSize);
  picture.pixelFormat = TPixelFormat::pf24bit;
  if (index == 0) {
    std::fill(picture.pixels.begin(), picture.pixels.end(), 0xFFFFFFFFu);
    return picture;
  }
  const int32_t shape = index - 1;
  for (int32_t py = 0; py < kParticleShapeSize; ++py) {
    for (int32_t px = 0; px < kParticleShapeSize; ++px) {
      double sum = 0;
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx)
          sum += Brightness(shape, px + (sx + 0.5) / kSamples - kCentre,
                            py + (sy + 0.5) / kSamples - kCentre);
      picture.pixels[size_t(py) * kParticleShapeSize + size_t(px)] =
          Grey(sum / (kSamples * kSamples));
    }
  }
  return picture;
}
