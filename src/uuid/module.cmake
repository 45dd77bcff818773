set(MODULE_DEPS timestamp)
