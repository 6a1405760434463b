/*
 * Builds the table that says which web views may call which built-in shell commands. A static list
 * of modules and their commands is turned into permission manifests, and the capability's
 * permission names are then expanded through those manifests into two sets of full command names,
 * allowed and denied. Each name in those sets becomes a table entry carrying compiled copies of
 * the capability's label patterns. The first failure ends the work with an error, so a caller gets
 * a complete policy or none.
 */
#include "kontekst/access_policy.hpp"

#include <array>
#include <set>

namespace kontekst {
namespace {

// One module of the shell: its commands, and which of them its default set allows. The order of the
// granted list is the order of the default set's members.
struct ModuleCommands {
  // "updater" has no "core:" prefix, which keeps it out of the core default set built in
  // shell_manifests.
  std::string_view manifest;  // "core:window"; the module is the part after "core:"
  std::vector<std::string_view> granted;
  std::vector<std::string_view> not_granted;
};

// Built on the first call and kept for the whole run. The views point at string literals, so they
// stay valid.
const std::vector<ModuleCommands>& module_commands() {
  static const std::vector<ModuleCommands> modules = {
      {"core:app",
       {"name", "version", "identifier", "bundle_type", "shell_version", "supports_multiple_windows",
        "register_listener", "remove_listener"},
       {"show", "hide", "default_window_icon", "set_theme", "set_dock_visibility", "list_data_stores",
        "remove_data_store"}},
      {"core:event", {"emit", "emit_to", "listen", "unlisten"}, {}},
      {"core:image", {"new", "from_bytes", "from_path", "rgba", "size"}, {}},
      {"core:menu",
       {"new",
        "create_default",
        "append",
        "prepend",
        "insert",
        "remove",
        "remove_at",
        "items",
        "get",
        "popup",
        "set_as_app_menu",
        "set_as_window_menu",
        "set_as_windows_menu_for_macos",
        "set_as_help_menu_for_macos",
        "text",
        "set_text",
        "is_enabled",
        "set_enabled",
        "is_checked",
        "set_checked",
        "set_accelerator",
        "set_icon"},
       {}},
      {"core:path",
       {"resolve_directory", "resolve", "normalize", "join", "dirname", "basename", "extname", "is_absolute"},
       {}},
      {"core:resources", {"close"}, {}},
      {"core:tray",
       {"new", "get_by_id", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu", "set_tooltip",
        "set_title", "set_visible", "set_temp_dir_path", "set_show_menu_on_left_click",
        // Older name of the same switch, kept by the shell for pages written against it.
        "set_menu_on_left_click"},
       {}},
      {"core:webview",
       {"list", "position", "size", "toggle_devtools"},
       {"create", "create_window", "close", "show", "hide", "set_position", "set_size", "set_focus",
        "set_zoom", "reparent", "set_background_color", "set_auto_resize", "print", "clear_browsing_data"}},
      {"core:window",
       {"list",
        "scale_factor",
        "inner_position",
        "outer_position",
        "inner_size",
        "outer_size",
        "is_fullscreen",
        "is_minimized",
        "is_maximized",
        "is_focused",
        "is_decorated",
        "is_resizable",
        "is_maximizable",
        "is_minimizable",
        "is_closable",
        "is_visible",
        "is_enabled",
        "is_always_on_top",
        "title",
        "current_monitor",
        "primary_monitor",
        "available_monitors",
        "monitor_from_point",
        "cursor_position",
        "theme",
        "activity_name",
        "scene_identifier",
        "internal_toggle_maximize"},
       {"create",
        "close",
        "destroy",
        "show",
        "hide",
        "center",
        "maximize",
        "unmaximize",
        "toggle_maximize",
        "minimize",
        "unminimize",
        "set_focus",
        "start_dragging",
        "start_resize_dragging",
        "request_user_attention",
        "set_title",
        "set_resizable",
        "set_enabled",
        "set_maximizable",
        "set_minimizable",
        "set_closable",
        "set_decorations",
        "set_shadow",
        "set_effects",
        "set_always_on_top",
        "set_always_on_bottom",
        "set_content_protected",
        "set_size",
        "set_min_size",
        "set_max_size",
        "set_size_constraints",
        "set_position",
        "set_fullscreen",
        "set_simple_fullscreen",
        "set_focusable",
        "set_skip_taskbar",
        "set_cursor_grab",
        "set_cursor_visible",
        "set_cursor_icon",
        "set_cursor_position",
        "set_ignore_cursor_events",
        "set_icon",
        "set_progress_bar",
        "set_badge_count",
        "set_badge_label",
        "set_overlay_icon",
        "set_visible_on_all_workspaces",
        "set_title_bar_style",
        "set_theme",
        "set_background_color"}},
      {"updater", {"check", "download", "install", "download_and_install"}, {}},
  };
  return modules;
}

// The module part of a manifest name: "core:window" → "window", "updater" → "updater".
std::string_view module_of(std::string_view manifest) {
  // The colon is part of the prefix, so the gathering manifest "core" is returned whole instead of
  // being cut to an empty name.
  constexpr std::string_view core = "core:";
  return manifest.starts_with(core) ? manifest.substr(core.size()) : manifest;
}

}  // namespace

// The module keeps equal command names apart: "show" exists in app, webview and window, and gives
// "shell:app|show", "shell:webview|show" and "shell:window|show". The access table is keyed by
// exactly this form, so a lookup must build its name the same way.
std::string shell_command_name(std::string_view module, std::string_view command) {
  std::string name(SHELL_COMMAND_PREFIX);
  name += module;
  name += '|';
  name += command;
  return name;
}

// One shared instance, created on the first call. Both permissions name default sets, so adding a
// command to a module's granted list in module_commands also opens it to these web views.
const Capability& ui_tilgang() {
  static const Capability capability{
      .identifier = "ui-tilgang",
      .local = true,
      .window_labels = {},
      // Byte order. The chrome, the internal-page tabs and the popups; never "fane-{id}" (web pages and
      // the new-tab page) nor "drag-ghost".
      .webview_labels = {"*-arkiv-*", "*-bokmerker", "*-chrome", "*-downloads", "*-history", "*-settings",
                         "bm-bekreft", "bm-gruppemeny", "bm-popup", "meny-popup", "skjold-popup"},
      .permissions = {"core:default", "updater:default"},
  };
  return capability;
}

// Makes one manifest per module plus "core", whose default set only points at the default sets of
// the "core:" modules. For example, core:webview has 4 granted and 14 other commands, so its
// manifest holds 36 permissions and a default set of 4.
std::map<std::string, Manifest, std::less<>> shell_manifests() {
  std::map<std::string, Manifest, std::less<>> manifests;
  Manifest core;
  core.default_set.identifier = "default";
  for (const ModuleCommands& m : module_commands()) {
    Manifest manifest;
    manifest.default_set.identifier = "default";
    // Every command has a permission that allows it and one that denies it; the default set holds the
    // allowing permissions of the granted commands.
    auto add = [&](std::string_view command) {
      const std::string c(command);
      // For "close" this stores "allow-close", which allows close, and "deny-close", which denies
      // it.
      manifest.permissions.emplace("allow-" + c, Permission{"allow-" + c, {c}, {}});
      manifest.permissions.emplace("deny-" + c, Permission{"deny-" + c, {}, {c}});
    };
    for (std::string_view c : m.granted) {
      add(c);
      manifest.default_set.permissions.push_back("allow-" + std::string(c));
    }
    // These commands get their permissions too, so a capability can name one directly, such as
    // "core:window:allow-close", without the default set granting it.
    for (std::string_view c : m.not_granted) add(c);
    if (m.manifest.starts_with("core:"))
      core.default_set.permissions.push_back(std::string(m.manifest) + ":default");
    manifests.emplace(std::string(m.manifest), std::move(manifest));
  }
  // Has no permissions of its own; its default set has members such as "core:app:default", which
  // are resolved by name during expansion.
  manifests.emplace("core", std::move(core));
  return manifests;
}

std::expected<AccessPolicy, Error> resolve_access_policy(
    std::map<std::string, Manifest, std::less<>> manifests, const Capability& capability) {
  // Collect the allowed and denied (module, command) pairs by expanding every named set, recursively
  // through sets that name other manifests' sets.
  std::set<std::string> allowed, denied;
  // Holds only the sets and permissions on the current path of the recursion, as "{manifest}:{id}"
  // keys.
  std::set<std::string> expanding;  // guards against a set that names itself
  // A lambda cannot name itself, so it receives itself as `self`. Example: "core:default" leads to
  // "core:window:default", then to "allow-title" in core:window, which adds "shell:window|title"
  // to the allowed names.
  auto expand = [&](auto&& self, std::string_view manifest_name,
                    std::string_view id) -> std::expected<void, Error> {
    const auto m = manifests.find(manifest_name);
    if (m == manifests.end())
      return std::unexpected(Error{"permission names an unknown manifest: " + std::string(manifest_name)});
    const std::string key = std::string(manifest_name) + ":" + std::string(id);
    if (!expanding.insert(key).second)
      return std::unexpected(Error{"permission set includes itself: " + key});

    const PermissionSet* set = nullptr;
    // Sets are looked up before permissions, so a set hides a permission with the same identifier.
    if (id == m->second.default_set.identifier) {
      set = &m->second.default_set;
    } else if (const auto s = m->second.sets.find(id); s != m->second.sets.end()) {
      set = &s->second;
    }
    // Starts as success, so a set without members is valid and adds nothing.
    std::expected<void, Error> result;
    if (set != nullptr) {
      for (const std::string& member : set->permissions) {
        // "{manifest}:{set}" names a set of another manifest; a plain identifier one of this one.
        const auto colon = member.rfind(':');
        // A plain member such as "allow-title" is looked up in the manifest whose set lists it,
        // not in the one where the expansion began.
        result = colon == std::string::npos ? self(self, manifest_name, member)
                                            : self(self, std::string_view(member).substr(0, colon),
                                                   std::string_view(member).substr(colon + 1));
        if (!result) break;
      }
    } else if (const auto p = m->second.permissions.find(id); p != m->second.permissions.end()) {
      const std::string_view module = module_of(manifest_name);
      for (const std::string& c : p->second.allow) allowed.insert(shell_command_name(module, c));
      for (const std::string& c : p->second.deny) denied.insert(shell_command_name(module, c));
    } else {
      result = std::unexpected(Error{"permission names nothing: " + key});
    }
    // Leaving the path frees the key, so two sets may both include a third one without it counting
    // as a cycle. Names reached twice collapse in the result sets.
    expanding.erase(key);
    return result;
  };
  for (const std::string& permission : capability.permissions) {
    // The last colon is the separator because manifest names contain colons themselves:
    // "core:window:default" splits into "core:window" and "default".
    const auto colon = permission.rfind(':');
    if (colon == std::string::npos)
      return std::unexpected(Error{"capability permission without a manifest: " + permission});
    auto r = expand(expand, std::string_view(permission).substr(0, colon),
                    std::string_view(permission).substr(colon + 1));
    if (!r) return std::unexpected(r.error());
  }

  // One grant entry per command, each with its own compiled copies of the label patterns.
  auto make_entry = [&]() -> std::expected<GrantEntry, Error> {
    GrantEntry entry;
    // The scope key and remote pattern stay absent, so the entry's context is decided by the local
    // flag alone.
    entry.context.local = capability.local;
    for (const std::string& p : capability.window_labels) {
      auto g = GlobPattern::compile(p);
      if (!g) return std::unexpected(g.error());
      entry.window_labels.push_back(std::move(*g));
    }
    for (const std::string& p : capability.webview_labels) {
      auto g = GlobPattern::compile(p);
      if (!g) return std::unexpected(g.error());
      entry.webview_labels.push_back(std::move(*g));
    }
    return entry;
  };

  AccessPolicy policy;
  for (const std::string& name : allowed) {
    auto entry = make_entry();
    if (!entry) return std::unexpected(entry.error());
    // The names come from a set, so each command gets exactly one entry.
    policy.table.allowed[name].push_back(std::move(*entry));
  }
  // Default sets hold only allowing permissions, so this adds nothing for `ui-tilgang`; a
  // capability naming "core:window:deny-close" would fill it. A command can end up in both tables,
  // and no precedence is settled here.
  for (const std::string& name : denied) {
    auto entry = make_entry();
    if (!entry) return std::unexpected(entry.error());
    policy.table.denied[name].push_back(std::move(*entry));
  }
  policy.table.own_commands_listed = false;
  // Moved only now because the expansion above looks up names in this map and holds views into its
  // strings.
  policy.manifests = std::move(manifests);
  return policy;
}

}  // namespace kontekst
