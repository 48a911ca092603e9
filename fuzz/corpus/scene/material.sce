RootObject 0 0 1 1 m 1 0 0 0 1 0 0 0 1 0 0 0  1 0 0 0 1 0 0 0 1 0 0 0 -1 0 -1 0 -1 0 0 0 MeshObject 0 -1 0 0 
