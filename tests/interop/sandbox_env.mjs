// The environment the interop tests run vostrel-cli in: every per-user folder
// inside the test's own temporary folder, never the user's.
import { join } from "node:path";

export function sandboxEnv(dir) {
  return {
    PATH: process.env.PATH ?? "/usr/bin:/bin",
    HOME: join(dir, "home"),
    XDG_CONFIG_HOME: join(dir, "config"),
    XDG_STATE_HOME: join(dir, "state"),
    VOSTREL_SETTINGS_PATH: join(dir, "settings.json"),
    VOSTREL_PLUGINS_DIR: join(dir, "plugins"),
    VOSTREL_LOG_DIR: join(dir, "logs"),
  };
}
