// The library's load and unload: static initialisers of the layers do the work; nothing here
// starts a thread, opens a file or reaches a data source.
