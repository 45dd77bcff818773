set(MODULE_DEPS error timestamp parser index json)
