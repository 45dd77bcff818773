set(MODULE_DEPS json)
