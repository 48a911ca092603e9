RootObject 0 0 2 
1 camera01 
1 -0 -0 -0 -0 -1 0 1 -0 0 0 -6 
1 0 0 0 1 0 0 0 1 0 0 0 
-1 0 -1 
0 
-1 0 
0 
0 
Camera 50 0.5 200 
0 
2 spritegrid 
1 0 0 0 1 0 0 0 1 0 0 20 
1 0 0 0 1 0 0 0 1 0 0 0 
-1 0 -1 
0 
-1 0 
0 
0 
SceneObject 
0 
