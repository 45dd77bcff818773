set(MODULE_DEPS interrupt error unicode timestamp uuid hash json index parser project fs search graph settings comments templates base64 themes plugins)
