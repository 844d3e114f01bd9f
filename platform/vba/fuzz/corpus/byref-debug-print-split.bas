Sub Inc(x)
 x = x + 1
End Sub
Function Main()
 Dim arr(2)
 arr(1) = 1
 Inc arr(1)
 Debug.Print arr(1), TypeName(arr(1)); StrComp("a", "b")
 Main = Split("a,b", ",")(1) & Format(3.5, "0.00")
End Function
