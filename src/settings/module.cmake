set(MODULE_DEPS error unicode json parser fs platform)
