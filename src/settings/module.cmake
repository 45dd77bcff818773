set(MODULE_DEPS error json fs platform)
