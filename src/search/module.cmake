set(MODULE_DEPS error unicode timestamp parser index)
