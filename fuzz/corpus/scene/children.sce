RootObject 0 0 1 1 c 1 0 0 0 1 0 0 0 1 0 0 0  1 0 0 0 1 0 0 0 1 0 0 0 -1 0 -1 0 -1 0 0 0 SceneObject 2 
