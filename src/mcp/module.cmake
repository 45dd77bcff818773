set(MODULE_DEPS error unicode platform json parser fs project index ops plugins workspace)
