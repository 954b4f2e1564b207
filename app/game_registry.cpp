// Registers every game component type with the component registry. Each subsystem folder adds
// its register function here.
