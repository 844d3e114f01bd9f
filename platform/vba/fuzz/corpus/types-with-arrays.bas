Type Inner
 v As Integer
 s As String
End Type
Type Outer
 list(1 To 3) As Long
 in1 As Inner
 many(2) As Inner
End Type
Dim m As Outer
Sub Bump(r As Outer)
 r.list(1) = r.list(1) + 1
End Sub
Function Main()
 Dim a(2) As Outer, r As Outer
 With r
  .in1.s = "x"
  .many(2).v = 7
 End With
 a(1) = r
 Bump a(1)
 m = a(1)
 Main = m.list(1) & m.in1.s & m.many(2).v
End Function
