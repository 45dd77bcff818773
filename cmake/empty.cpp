// Lets a module folder with only headers still form a library.
