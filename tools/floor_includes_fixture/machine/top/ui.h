// the top room
