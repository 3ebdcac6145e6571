// The real services on Qt and SDL2 come here.
