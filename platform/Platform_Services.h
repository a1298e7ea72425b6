// The platform services record: every seam through which the runner reaches
// the machine, in one place. Each field left empty means the real service;
// a test puts fakes in place for a scope with ScopedServices.
//
// Rules:
// - A new seam is a field of this record (with its line in ScopedServices'
//   constructor and in the services test), never a setter of its own unit.
// - Tests replace seams only through ScopedServices, one scoped step per test
//   (or per fixture); the scope puts every field back when it ends.
// - Runner code reads the record when it needs the service (through the
//   accessors the service units offer) and never keeps a copy of a field, so
//   nothing of a test's scope outlives it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class Clock;
class MessageSink;
class DisplayBackend;
class WindowHost;
class Window;
class Device;
struct JoystickSource;
// Defined by the units that come with them (platform/Platform_Audio.h,
// Platform_CdDrive.h, Platform_Dialog.h and Platform_Font.h).
class AudioDevice;
class CdDrive;
class DialogDriver;
struct FormFrameInfo;  // Platform_Forms.h
class FontSource;
class NetworkPeers;  // Platform_Network.h

// Makes the game window's host over the runner's window (null without one).
using WindowHostFactory = std::function<std::unique_ptr<WindowHost>(Window* window)>;
// Makes the drawing device for a window handle with a back buffer of that
// size, with a depth buffer when asked; null when it cannot.
using DeviceFactory = std::function<std::unique_ptr<Device>(uint32_t window, int32_t width,
                                                            int32_t height, bool depth)>;
// Makes the network of one multiplayer session or search.
using NetworkFactory = std::function<std::unique_ptr<NetworkPeers>()>;

struct PlatformServices {
  // Monotonic time and timed waits (Platform_Clock.h). Empty: the system clock.
  Clock* clock = nullptr;
  // Modal message boxes (Platform_Message.h). Empty: SDL's boxes with a
  // display, standard error without one.
  MessageSink* messages = nullptr;
  // The desktop's mode and the global cursor (Platform_Display.h). Empty:
  // SDL's desktop.
  DisplayBackend* display = nullptr;
  // The game window's host, made when the runner attaches its window.
  // Empty: MakeWindowHost.
  WindowHostFactory window_host = nullptr;
  // The drawing device, made when the runner creates it. Empty: the OpenGL
  // device on the window.
  DeviceFactory device = nullptr;
  // The wait for the next vertical blank. Empty: a clock at the display's
  // refresh rate.
  std::function<void()> vertical_blank = nullptr;
  // Joystick reads (Platform_Joystick.h). Empty: SDL's joysticks.
  const JoystickSource* joysticks = nullptr;
  // The mouse position in room coordinates that the step reads. Empty: the
  // desktop's mouse through the game window and its views.
  std::function<void(int32_t& x, int32_t& y)> room_mouse = nullptr;
  // Sound output: voices, mixing and effects. Empty: SDL's audio device.
  AudioDevice* audio = nullptr;
  // The CD drive (Platform_CdDrive.h). Empty: Linux's CD-ROM drive.
  CdDrive* cd_drive = nullptr;
  // Where MCI command strings go and what they answer (SendMci in
  // Platform_Mci.h). Empty: the runner's interpreter.
  std::function<std::string(std::string_view command)> mci_commands = nullptr;
  // The runner's dialogs and forms. Empty: the desktop's windows.
  DialogDriver* dialogs = nullptr;
  // Told of every frame a form has just put on the screen (tests take their
  // screenshots and give their input there). Empty: nobody is told.
  std::function<void(const FormFrameInfo&)> form_frame = nullptr;
  // Font lookup by name and glyph rendering. Empty: fontconfig and FreeType.
  FontSource* fonts = nullptr;
  // The multiplayer sessions' sockets and their network thread. Empty: TCP
  // and UDP sockets on the machine.
  NetworkFactory network = nullptr;
};

// The services in force.
const PlatformServices& Services();

// A factory for a seam of the record that makes a default-constructed `Fake`
// (a test's stand-in for the service) and points `made` at the last one made.
template <typename Fake>
auto FakeFactory(Fake*& made) {
  return [&made](auto&&...) {
    auto fake = std::make_unique<Fake>();
    made = fake.get();
    return fake;
  };
}

// Puts the non-empty fields of `replacement` in place of the current ones
// for the scope; fields left empty keep what is in force. Scopes nest, and
// each puts back the whole record it found.
class ScopedServices {
 public:
  explicit ScopedServices(const PlatformServices& replacement);
  ~ScopedServices();
  ScopedServices(const ScopedServices&) = delete;
  ScopedServices& operator=(const ScopedServices&) = delete;

 private:
  PlatformServices previous_;
};

}  // namespace platform
