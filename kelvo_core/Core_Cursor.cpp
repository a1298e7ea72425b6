// Core_Cursor.cpp: the cursor over each object list, activation of substances by owner and the
// export of an element link into a cursor.
#include "Core_Frame.h"
#include "Core_Number.h"
#include "kelvo_core.h"

namespace kelvo {
namespace {

World& W() { return TheEngine().world; }

// The owner of an element link: the element -1 (the current one) or the last element with
// the id names; null when nothing does.
template <class R>
R* LinkOwner(ElementList<R>& l, double id) {
  if (id == -1.0) return l.Current();
  return l.FindId(id);
}

}  // namespace
}  // namespace kelvo

using namespace kelvo;

extern "C" {

double kelvo_core_physic_reset(double kind) {
  auto g = TheEngine().LockWorld();
  if (CursorList* l = TheEngine().Kind(TruncInt32(kind))) l->CursorReset();
  return 1.0;
}

double kelvo_core_physic_next(double kind) {
  auto g = TheEngine().LockWorld();
  CursorList* l = TheEngine().Kind(TruncInt32(kind));
  return l ? Truth(l->CursorNext()) : 0.0;
}

double kelvo_core_physic_back(double kind) {
  auto g = TheEngine().LockWorld();
  CursorList* l = TheEngine().Kind(TruncInt32(kind));
  return l ? Truth(l->CursorBack()) : 0.0;
}

double kelvo_core_physic_set(double kind, double id) {
  auto g = TheEngine().LockWorld();
  if (CursorList* l = TheEngine().Kind(TruncInt32(kind))) l->CursorSet(id);
  return 1.0;
}

double kelvo_core_object_activate(double object) {
  auto g = TheEngine().LockWorld();
  if (object != -1.0)
    W().substance.Activate([object](const KELVO_CORE_SUBSTANCE& s) { return s.object == object; });
  return 0.0;
}

double kelvo_core_object_deactivate(double object) {
  auto g = TheEngine().LockWorld();
  if (object != -1.0)
    W().substance.Deactivate(
        [object](const KELVO_CORE_SUBSTANCE& s) { return s.object == object; });
  return 0.0;
}

double kelvo_core_element_export(double link, double target, double id) {
  auto g = TheEngine().LockWorld();
  World& w = W();
  int32_t l = TruncInt32(link);
  int32_t t = TruncInt32(target);
  auto to_substance = [&](auto& owners, auto get) {
    if (t != kSelFirstCurrent + (kKindSubstance - kKindTexture)) return;
    if (auto* o = LinkOwner(owners, id)) w.substance.CursorTo(get(*o));
  };
  switch (l) {
    case 254:
    case 255:
      to_substance(w.covalence_force, [l](const KELVO_CORE_COVALENCE_FORCE& c) {
        return l == 254 ? c.link_1 : c.link_2;
      });
      break;
    case 266:
      to_substance(w.force, [](const KELVO_CORE_FORCE& f) { return f.link; });
      break;
    case 268:
    case 269:
    case 270:
      to_substance(w.surface, [l](const KELVO_CORE_SURFACE& s) { return s.link[l - 268]; });
      break;
    case 291:
      to_substance(w.particle, [](const KELVO_CORE_PARTICLE& p) { return p.link; });
      break;
    case 309:
      if (t == kSelFirstCurrent + (kKindBlackHole - kKindTexture))
        if (auto* h = LinkOwner(w.black_hole, id)) w.black_hole.CursorTo(h->link);
      break;
    default:
      break;
  }
  return 1.0;
}

// Moving single elements by kind and id has never had an effect for games; both calls stay
// without one.
double kelvo_core_element_activate(double kind, double id) { return 1.0; }
double kelvo_core_element_deactivate(double kind, double id) { return 1.0; }

}  // extern "C"
