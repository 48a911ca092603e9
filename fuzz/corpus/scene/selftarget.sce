RootObject 0 0 1 1 t 1 0 0 0 1 0 0 0 1 0 0 0  1 0 0 0 1 0 0 0 1 0 0 0 -1 0 -1 0 1 0 0 0 SceneObject 0 
