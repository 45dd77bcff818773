set(MODULE_DEPS error unicode timestamp uuid json parser fs templates)
