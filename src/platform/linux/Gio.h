#pragma once

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <string>

namespace vantrel::posix {

// The functions of GIO (and of GLib beneath it) the program calls: the
// editor's look-up and start, and the screenshot portal's bus calls.
struct GioLibrary {
    // Applications and the editor's start.
    decltype(&::g_app_info_get_default_for_type) GetDefaultForType = nullptr;
    decltype(&::g_app_info_get_id) GetId = nullptr;
    decltype(&::g_app_info_get_commandline) GetCommandline = nullptr;
    decltype(&::g_shell_parse_argv) ShellParseArgv = nullptr;
    decltype(&::g_find_program_in_path) FindProgramInPath = nullptr;
    decltype(&::g_strfreev) Strfreev = nullptr;
    decltype(&::g_desktop_app_info_new) DesktopAppInfoNew = nullptr;
    decltype(&::g_desktop_app_info_launch_uris_as_manager) LaunchAsManager = nullptr;
    decltype(&::g_app_launch_context_new) LaunchContextNew = nullptr;
    decltype(&::g_app_launch_context_unsetenv) LaunchContextUnsetenv = nullptr;
    decltype(&::g_bus_get_sync) BusGetSync = nullptr;
    decltype(&::g_filename_to_uri) FilenameToUri = nullptr;
    // The bus.
    decltype(&::g_dbus_address_get_for_bus_sync) BusAddress = nullptr;
    decltype(&::g_dbus_connection_new_for_address_sync) ConnectSync = nullptr;
    decltype(&::g_dbus_connection_flush_sync) FlushSync = nullptr;
    decltype(&::g_dbus_connection_close_sync) CloseSync = nullptr;
    decltype(&::g_dbus_connection_get_unique_name) UniqueName = nullptr;
    decltype(&::g_dbus_connection_call_sync) CallSync = nullptr;
    decltype(&::g_dbus_connection_call) Call = nullptr;
    decltype(&::g_dbus_connection_signal_subscribe) Subscribe = nullptr;
    decltype(&::g_dbus_connection_signal_unsubscribe) Unsubscribe = nullptr;
    decltype(&::g_dbus_error_strip_remote_error) StripRemoteError = nullptr;
    decltype(&::g_main_context_new) ContextNew = nullptr;
    decltype(&::g_main_context_push_thread_default) PushContext = nullptr;
    decltype(&::g_main_context_pop_thread_default) PopContext = nullptr;
    decltype(&::g_main_context_iteration) Iterate = nullptr;
    decltype(&::g_main_context_unref) ContextUnref = nullptr;
    decltype(&::g_timeout_source_new) TimeoutSourceNew = nullptr;
    decltype(&::g_source_set_callback) SourceSetCallback = nullptr;
    decltype(&::g_source_attach) SourceAttach = nullptr;
    decltype(&::g_source_destroy) SourceDestroy = nullptr;
    decltype(&::g_source_unref) SourceUnref = nullptr;
    decltype(&::g_variant_builder_init) BuilderInit = nullptr;
    decltype(&::g_variant_builder_add) BuilderAdd = nullptr;
    decltype(&::g_variant_new) VariantNew = nullptr;
    decltype(&::g_variant_get) VariantGet = nullptr;
    decltype(&::g_variant_lookup) VariantLookup = nullptr;
    decltype(&::g_variant_unref) VariantUnref = nullptr;
    decltype(&::g_filename_from_uri) FilenameFromUri = nullptr;
    // Memory and errors.
    decltype(&::g_object_unref) ObjectUnref = nullptr;
    decltype(&::g_error_free) ErrorFree = nullptr;
    decltype(&::g_free) Free = nullptr;
};

// GIO's functions, loaded at the first call and kept for the rest of the run
// (its bus connections run a thread of their own); nullptr with `why` set
// when it cannot be loaded or lacks one of them.
const GioLibrary* LoadGio(std::string& why);

}  // namespace vantrel::posix
