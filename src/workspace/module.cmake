set(MODULE_DEPS error unicode project index)
