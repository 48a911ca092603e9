RootObject 0 0 0
7 