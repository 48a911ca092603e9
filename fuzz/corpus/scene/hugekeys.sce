RootObject 0 0 1 1 k 1 0 0 0 1 0 0 0 1 0 0 0  1 0 0 0 1 0 0 0 1 0 0 0 -1 0 -1 50000000 -1 0 0 0 SceneObject 0 
