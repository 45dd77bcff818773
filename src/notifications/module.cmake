set(MODULE_DEPS error json)
