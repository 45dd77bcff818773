set(MODULE_DEPS error unicode timestamp hash uuid parser project)
