Function Main()
 Dim v
 Select Case 4
 Case 1 To 3: v = 1
 Case Is > 3: v = 2
 Case Else: v = 3
 End Select
 Do: v = v + 1: Loop While v < 5
10 v = v * 2
 If v < 40 Then GoTo 10
 Main = v
End Function
