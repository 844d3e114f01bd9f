Function Main()
 On Error GoTo E
 Err.Raise 5
 Exit Function
E:
 Main = Err.Number
 Resume Next
End Function
