set(MODULE_DEPS interrupt error unicode platform uuid json parser fs index ops plugins workspace logging)
