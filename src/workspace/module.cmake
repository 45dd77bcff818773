set(MODULE_DEPS error unicode fs project index)
