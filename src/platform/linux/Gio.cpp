/*
 * Binds the GIO and GLib functions the program calls into one table of function pointers, once per
 * run. Load opens the library and binds each named symbol into its GioLibrary field, and it
 * returns the table only when every symbol was found. LoadGio keeps the outcome in function-local
 * statics, so the work happens at the first call and every later call returns the same table or
 * the same reason.
 */
#include "platform/linux/Gio.h"

#include <memory>

#include "platform/linux/LoadedLibrary.h"

namespace vantrel::posix {
namespace {

// The name with its major number, as an installed runtime library provides it.
constexpr const char* kGioLibrary = "libgio-2.0.so.0";

std::unique_ptr<GioLibrary> Load(std::string& why) {
    LoadedLibrary library(kGioLibrary);
    auto api = std::make_unique<GioLibrary>();
    // A short alias, so each Bind line names the field it fills.
    GioLibrary& f = *api;
    // The && chain stops at the first symbol that fails to bind: the later fields stay nullptr,
    // and the whole table is dropped below.
    const bool complete =
        library.Bind("g_app_info_get_default_for_type", f.GetDefaultForType) &&
        library.Bind("g_app_info_get_id", f.GetId) &&
        library.Bind("g_app_info_get_commandline", f.GetCommandline) &&
        library.Bind("g_shell_parse_argv", f.ShellParseArgv) &&
        library.Bind("g_find_program_in_path", f.FindProgramInPath) &&
        library.Bind("g_strfreev", f.Strfreev) &&
        library.Bind("g_desktop_app_info_new", f.DesktopAppInfoNew) &&
        library.Bind("g_desktop_app_info_launch_uris_as_manager", f.LaunchAsManager) &&
        library.Bind("g_app_launch_context_new", f.LaunchContextNew) &&
        library.Bind("g_app_launch_context_unsetenv", f.LaunchContextUnsetenv) &&
        library.Bind("g_bus_get_sync", f.BusGetSync) &&
        library.Bind("g_filename_to_uri", f.FilenameToUri) &&
        library.Bind("g_dbus_address_get_for_bus_sync", f.BusAddress) &&
        library.Bind("g_dbus_connection_new_for_address_sync", f.ConnectSync) &&
        library.Bind("g_dbus_connection_flush_sync", f.FlushSync) &&
        library.Bind("g_dbus_connection_close_sync", f.CloseSync) &&
        library.Bind("g_dbus_connection_get_unique_name", f.UniqueName) &&
        library.Bind("g_dbus_connection_call_sync", f.CallSync) &&
        library.Bind("g_dbus_connection_call", f.Call) &&
        library.Bind("g_dbus_connection_signal_subscribe", f.Subscribe) &&
        library.Bind("g_dbus_connection_signal_unsubscribe", f.Unsubscribe) &&
        library.Bind("g_dbus_error_strip_remote_error", f.StripRemoteError) &&
        library.Bind("g_main_context_new", f.ContextNew) &&
        library.Bind("g_main_context_push_thread_default", f.PushContext) &&
        library.Bind("g_main_context_pop_thread_default", f.PopContext) &&
        library.Bind("g_main_context_iteration", f.Iterate) &&
        library.Bind("g_main_context_unref", f.ContextUnref) &&
        library.Bind("g_timeout_source_new", f.TimeoutSourceNew) &&
        library.Bind("g_source_set_callback", f.SourceSetCallback) &&
        library.Bind("g_source_attach", f.SourceAttach) &&
        library.Bind("g_source_destroy", f.SourceDestroy) &&
        library.Bind("g_source_unref", f.SourceUnref) &&
        library.Bind("g_variant_builder_init", f.BuilderInit) &&
        library.Bind("g_variant_builder_add", f.BuilderAdd) &&
        library.Bind("g_variant_new", f.VariantNew) &&
        library.Bind("g_variant_get", f.VariantGet) &&
        library.Bind("g_variant_lookup", f.VariantLookup) &&
        library.Bind("g_variant_unref", f.VariantUnref) &&
        library.Bind("g_filename_from_uri", f.FilenameFromUri) &&
        library.Bind("g_object_unref", f.ObjectUnref) &&
        library.Bind("g_error_free", f.ErrorFree) && library.Bind("g_free", f.Free);
    // On success `why` is left untouched, so the static reason in LoadGio stays empty.
    if (!complete) why = "GIO cannot be loaded: " + library.Why();
    return complete ? std::move(api) : nullptr;
}

}  // namespace

const GioLibrary* LoadGio(std::string& why) {
    // Tried once: a GIO that is missing stays missing for the run.
    static std::string missing;
    // A function-local static is initialised once, even with concurrent first callers; `missing`
    // is declared first, so it exists before Load writes into it.
    static const std::unique_ptr<GioLibrary> loaded = Load(missing);
    // Copied on every call, so later callers also learn why GIO is missing; empty when it loaded.
    why = missing;
    return loaded.get();
}

}  // namespace vantrel::posix
