// Replaced as the frame is built.
