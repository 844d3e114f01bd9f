Function Main()
 Dim a(), x
 ReDim a(1 To 3, 2)
 a(1, 1) = "q"
 ReDim Preserve a(1 To 3, 4)
 For Each x In a
  Main = Main & x
 Next
End Function
