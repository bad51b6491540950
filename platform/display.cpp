// The display: cells, cursor and shape in memory.
