set(MODULE_DEPS unicode)
