// A stand-in for a desktop service that has hung: it owns the bus names given on its command
// line and never answers a call. Prints "ready" once it owns them all; runs until killed.

#include <gio/gio.h>

#include <cstdio>

namespace {

int unowned = 0;

// Drops every call that reaches this connection, so that no reply, not even an error, goes back.
GDBusMessage* dropCalls(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
  if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
    g_object_unref(message);
    return nullptr;
  }
  return message;
}

void acquired(GDBusConnection*, const gchar*, gpointer) {
  if (--unowned == 0) {
    std::puts("ready");
    std::fflush(stdout);
  }
}

void lost(GDBusConnection*, const gchar* name, gpointer) {
  std::fprintf(stderr, "silent_dbus_service: cannot own %s\n", name);
  std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s BUS-NAME...\n", argv[0]);
    return 2;
  }
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::fprintf(stderr, "silent_dbus_service: %s\n", error->message);
    return 1;
  }
  g_dbus_connection_add_filter(bus, dropCalls, nullptr, nullptr);
  unowned = argc - 1;
  for (int i = 1; i < argc; ++i) {
    g_bus_own_name_on_connection(bus, argv[i], G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, acquired, lost,
                                 nullptr, nullptr);
  }
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);
}
