// The services record in force and its scoped replacement.
#include "platform/Platform_Services.h"

namespace platform {
namespace {

// Holds the one record that Services() hands out by reference, so a reader sees a replacement as
// soon as it is made. ScopedServices saves the record, overwrites chosen fields and restores it at
// its end.
PlatformServices g_services;

template <typename Field>
void Replace(Field& field, const Field& replacement) {
  // Null pointers and empty functions both test false, so a scope cannot clear a field already
  // set.
  if (replacement) field = replacement;
}

}  // namespace

const PlatformServices& Services() { return g_services; }

ScopedServices::ScopedServices(const PlatformServices& replacement) : previous_(g_services) {
  Replace(g_services.clock, replacement.clock);
  Replace(g_services.messages, replacement.messages);
  Replace(g_services.display, replacement.display);
  Replace(g_services.window_host, replacement.window_host);
  Replace(g_services.device, replacement.device);
  Replace(g_services.vertical_blank, replacement.vertical_blank);
  Replace(g_services.joysticks, replacement.joysticks);
  Replace(g_services.room_mouse, replacement.room_mouse);
  Replace(g_services.audio, replacement.audio);
  Replace(g_services.cd_drive, replacement.cd_drive);
  Replace(g_services.mci_commands, replacement.mci_commands);
  Replace(g_services.dialogs, replacement.dialogs);
  Replace(g_services.form_frame, replacement.form_frame);
  Replace(g_services.fonts, replacement.fonts);
  Replace(g_services.network, replacement.network);
}

// Restores every field, even those left alone, so nested scopes must end in reverse order.
ScopedServices::~ScopedServices() { g_services = previous_; }

}  // namespace platform
