set(MODULE_DEPS error unicode timestamp hash uuid parser fs project)
