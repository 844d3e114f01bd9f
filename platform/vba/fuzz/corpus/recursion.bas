Function F(n)
 If n < 2 Then F = 1 Else F = n * F(n - 1)
End Function
Function Main()
 Main = F(5)
End Function
