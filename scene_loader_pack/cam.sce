RootObject 0 0 1 1 Camera01 1 0 0 0 1 0 0 0 1 0 0 0  1 0 0 0 1 0 0 0 1 0 0 0 -1 0 -1 0 -1 0 0 0 Camera 45 1 100 0 
