<<<<<<< HEAD
set(MODULE_DEPS error unicode timestamp uuid hash json index parser project fs search graph settings comments templates base64)
=======
set(MODULE_DEPS error unicode timestamp uuid hash json index parser project fs search graph settings themes plugins)
>>>>>>> i17-themes-plugins
