RootObject 0 0 2 1 a 1 0 0 0 1 0 0 0 1 0 0 0  1 0 0 0 1 0 0 0 1 0 0 0 -1 0 -1 0 2 0 0 0 SceneObject 0 
2 b 1 0 0 0 1 0 0 0 1 0 0 0  1 0 0 0 1 0 0 0 1 0 0 0 -1 0 -1 0 1 0 0 0 SceneObject 0 
