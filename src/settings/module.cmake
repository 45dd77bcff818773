set(MODULE_DEPS error unicode json fs platform)
