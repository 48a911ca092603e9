RootObject 0 0 1 1 k 1 0 0 0 1 0 0 0 1 0 0 0  1 0 0 0 1 0 0 0 1 0 0 0 -1 0 -1 -3 -1 0 0 0 SceneObject 0 
