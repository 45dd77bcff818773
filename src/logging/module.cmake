set(MODULE_DEPS error unicode timestamp platform)
