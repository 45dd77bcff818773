set(MODULE_DEPS error unicode platform uuid json parser fs index ops plugins workspace logging)
