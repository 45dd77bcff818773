set(MODULE_DEPS error unicode timestamp hash uuid json parser fs project)
