Function Main()
 Dim i As Integer, s
 For i = 1 To 10
  s = s & i Mod 3
 Next
 Main = s
End Function
