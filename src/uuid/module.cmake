set(MODULE_DEPS timestamp unicode)
